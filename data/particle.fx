// Particles: every vertex of a particle carries the particle's world position
// and, in its normal's x and y, the corner's offset; the corner is spread along
// the camera's right and up axes so the quad always faces the camera. Texture
// times vertex colour, blended by alpha; particles test depth but do not write
// it. Drawn without culling (by its name).
common {
  uniform mat4 ViewProjectionMatrix;
  uniform mat4 ViewInverseMatrix;
  uniform sampler2D Sampler_Texture;
}

vertex ParticleVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  layout(location = 3) in vec2 inTexCoord;
  out vec4 colour;
  out vec2 texCoord;
  void main() {
    // Rows 0 and 1 of the camera matrix are its right and up axes; uploaded
    // as they are, they are the matrix's first two columns here.
    vec3 right = ViewInverseMatrix[0].xyz;
    vec3 up = ViewInverseMatrix[1].xyz;
    vec3 corner = inPosition + right * inNormal.x + up * inNormal.y;
    gl_Position = ViewProjectionMatrix * vec4(corner, 1.0);
    colour = inColor;
    texCoord = inTexCoord;
  }
}

fragment ParticleFS {
  in vec4 colour;
  in vec2 texCoord;
  out vec4 result;
  void main() { result = texture(Sampler_Texture, texCoord) * colour; }
}

technique Main {
  pass P0 {
    VertexProgram = ParticleVS;
    FragmentProgram = ParticleFS;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
