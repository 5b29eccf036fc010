// Light that glows rather than being lit: the laser beam, its charge and
// impact, the planet's atmosphere and the stars of the space view. Vertex
// colour times its alpha, added to what lies behind; depth is tested but not
// written, so glows overlap in any order. "Rim" (.x) picks where the surface
// glows: 0 where it faces the camera (a beam's hot core, soft edges), 1 at its
// silhouette (an atmosphere's halo). "Time" makes a beam flicker.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  uniform vec4 WorldCameraPos;
  uniform vec4 Time;
  uniform vec4 Rim;
}

vertex GlowVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  out vec3 normal;
  out vec3 toCamera;
  void main() {
    vec4 world = WorldMatrix * vec4(inPosition, 1.0);
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    toCamera = WorldCameraPos.xyz - world.xyz;
    colour = inColor;
  }
}

fragment GlowFS {
  in vec4 colour;
  in vec3 normal;
  in vec3 toCamera;
  out vec4 result;
  void main() {
    float facing = abs(dot(normalize(normal), normalize(toCamera)));
    float core = facing * facing;
    float halo = pow(1.0 - facing, 2.0);
    float shape = mix(core, halo, clamp(Rim.x, 0.0, 1.0));
    float flicker = 0.9 + 0.1 * sin(Time.x * 53.0) * sin(Time.x * 31.0);
    result = vec4(colour.rgb * colour.a * shape * flicker, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexProgram = GlowVS;
    FragmentProgram = GlowFS;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
  }
}
