// The terrain around the page: vertex colour under the one fixed light from
// above, as "diffuse.fx" lights it, without the shadow map. The terrain lies
// wholly beyond the map's reach (the map covers world x -80..80 and z
// -96..96, the terrain begins at x and z of +-96 and +-120), where the map
// leaves every point lit: the look-up would change no pixel, and a software
// renderer pays for it on every pixel of the hills.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
}

vertex TerrainVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  out vec3 normal;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    colour = inColor;
  }
}

fragment TerrainFS {
  in vec4 colour;
  in vec3 normal;
  out vec4 result;

  void main() {
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float lit = 0.4 + 0.6 * max(dot(normalize(normal), towardLight), 0.0);
    result = vec4(colour.rgb * lit, colour.a);
  }
}

technique Main {
  pass P0 {
    VertexProgram = TerrainVS;
    FragmentProgram = TerrainFS;
  }
}
